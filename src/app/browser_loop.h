// The browser: owns the screen from the end of start-up until the user leaves with Esc.
#pragma once

void BrowserLoop();
