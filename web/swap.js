// The program's frame loop blocks in glfwSwapBuffers, and a page must return to
// the browser to show a frame. Asyncify suspends the program here and resumes it
// on the next animation frame. The swap is made inside the callback: on resume
// Asyncify calls this import again, and work outside it would run twice a frame.
mergeInto(LibraryManager.library, {
  glfwSwapBuffers__deps: ['$Asyncify'],
  glfwSwapBuffers: function (winid) {
    return Asyncify.handleSleep(function (wakeUp) {
      // A test build reads the frame back here, before it is shown.
      if (Module['quilvaneBeforeSwap']) Module['quilvaneBeforeSwap']();
      GLFW.swapBuffers(winid);
      requestAnimationFrame(function () {
        // The program's watchdog counts from here (a hidden tab shows no frames).
        if (Module['quilvaneWoke']) Module['quilvaneWoke']();
        wakeUp();
      });
    });
  },
});
