//# allFunctionsCalledOnLoad
// Put first in program.js. Chromium then compiles each of its functions as the
// script streams in, beside the page's thread, rather than lazily on each one's
// first call, which is on the page's thread as main starts (most of them run
// before the first frame). Other browsers read a comment.
