//# allFunctionsCalledOnLoad
// The first lines of program.js (--extern-pre-js). Chromium then compiles all
// of its functions as the script streams in, off the page's thread, rather
// than each on its first call, on the page's thread, as main starts (most of
// them run before the first frame). Other browsers read a comment.
