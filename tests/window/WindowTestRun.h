#pragma once

// Runs the GoogleTest tests of the window: makes the application object, on a platform that needs
// no display, and starts it as the program does. The platform is set here, not in the environment
// of the test command, because test discovery runs the binary too.
int runWindowTests(int argc, char* argv[]);
