// The program entry: layer initialisation, the start-up sequence, the browser, shutdown.
#pragma once

void ProgramEntry();
