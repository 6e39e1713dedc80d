// A GL window for the tests that drive GL code in a child process, opened the
// way start-up opens it and probed.  A file of its own: the planet tests
// speak GLEW, whose headers cannot meet the renderer core's.
#pragma once

// in the child process of a test: a window of w x h with a depth buffer (and
// a stencil buffer when asked, which capstencil then tells) on the test
// display, and the extension probe; false when there is no window
bool openprobedwindow(int w, int h, bool stencil = false);
