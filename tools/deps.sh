# Sourced by run.sh and test.sh: makes sure the Debian packages the build needs are there.
# As root it installs what is missing; otherwise it names the packages and stops.
siftwise_need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null || {
        echo "apt-get could not install: ${missing[*]}" >&2; return 1; }
  else
    echo "Please install these Debian packages first (as root):" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 1
  fi
}
SIFTWISE_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libtermkey-dev)

# The one build of the program, shared by run.sh and test.sh: the same folder and type, so
# the tests test the binary the user runs and neither script makes the other rebuild.
SIFTWISE_BUILD_DIR=build
siftwise_configure() {
  cmake -S . -B "$SIFTWISE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}
