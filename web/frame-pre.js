// The recorder program's start waits for its source map, so that its first
// record already names the lines (web/stack.js reads it). The shell hands over
// the loading (Module.quilvaneLoadSourceMap, web/program.html). (A run
// dependency taken before the runtime's own set-up is done would be lost: it
// is taken in preRun.)
if (Module['quilvaneLoadSourceMap']) {
  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    addRunDependency('quilvane-source-map');
    Module['quilvaneLoadSourceMap']()
      .then(
        function (reader) {
          Module['quilvaneSourceMapReader'] = reader;
        },
        function (error) {
          err("The frame recorder's source map did not load (" + error.message + '): its rows name no lines.');
        },
      )
      .then(function () {
        removeRunDependency('quilvane-source-map');
      });
  });
}
