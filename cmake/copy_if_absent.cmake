# cmake -DSOURCE=file -DTARGET=file -P copy_if_absent.cmake: copies SOURCE to TARGET only
# when TARGET does not exist, so a file the user has there is never replaced.
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
