// A GL window for the planet renderer's tests, opened the way start-up opens
// it and probed, in a file of its own: the tests speak GLEW, whose headers
// cannot meet the renderer core's.
#pragma once

// in the child process of a test: the test display, a window of w x h with a
// depth buffer, the extension probe; false when there is no window
bool openplanetwindow(int w, int h);
