// The words of a fault of the page's program (web/program.html fetches this
// only when its program faults): what kind it was, and the functions it was
// in, innermost first, up to main.

// The C++ type thrown, by its type_info's name, as C++ writes it
// ("St13runtime_error": std::runtime_error), read from the stopped program's
// memory through its loader's helpers; '' where they cannot tell.
function thrownType(pointer) {
  try {
    const { ExceptionInfo, HEAPU32, UTF8ToString } = globalThis;
    const mangled = UTF8ToString(HEAPU32[(new ExceptionInfo(pointer).get_type() + 4) >> 2]);
    let at = mangled[0] === 'N' ? 1 : 0;
    const parts = [];
    if (mangled.slice(at, at + 2) === 'St') {
      parts.push('std');
      at += 2;
    }
    for (let length; (length = /^\d+/.exec(mangled.slice(at))); ) {
      at += length[0].length;
      parts.push(mangled.substr(at, Number(length[0])));
      at += Number(length[0]);
    }
    return parts.length ? parts.join('::') : mangled;
  } catch {
    return '';
  }
}

function kindOf(error) {
  const message = String((error && error.message) || error || '');
  if (error instanceof WebAssembly.RuntimeError) {
    if (/unreachable/i.test(message)) {
      return (
        'it reached code the compiler marks as never reached ("unreachable"): a null pointer used, an' +
        ' index past the end (std::vector::at, say), a function that ends without its return, or other' +
        ' undefined behaviour'
      );
    }
    if (/indirect|table|signature|function/i.test(message)) return 'it called through a null or wrong function pointer';
    if (/bounds/i.test(message)) return 'it read or wrote memory out of bounds (a pointer that is not valid)';
    if (/divi/i.test(message)) return 'it divided an integer by zero';
    if (/overflow|unrepresentable/i.test(message)) return 'an integer overflowed (' + message + ')';
    return 'it trapped (' + message + ')';
  }
  if (/call stack|too much recursion/i.test(message))
    return 'its calls ran out of stack (a recursion that does not end?)';
  if (error && error.quilvaneThrown !== undefined) {
    const type = thrownType(error.quilvaneThrown);
    return (
      'it threw a C++ exception' +
      (type ? ' (' + type + ')' : '') +
      ', and the page does not catch exceptions (its build leaves them out)'
    );
  }
  if (error && error.quilvaneAbort) return 'it called abort() (std::abort, or an assert that failed)';
  return 'it threw ' + message;
}
// The wasm frames of STACK, innermost first, up to main (nothing calls it in
// C++; a resumed frame loop may show it more than once): ", in F, called from main".
function placeOf(stack) {
  const names = [];
  String(stack || '')
    .split('\n')
    .some(function (frame) {
      if (!/wasm-function\[/.test(frame)) return false;
      const name = /^\s*at (.*?) \(/.exec(frame) || /^(.*?)@/.exec(frame);
      if (name && name[1] && names[names.length - 1] !== name[1]) names.push(name[1].replace(/^\$/, ''));
      return names[names.length - 1] === 'main';
    });
  return names.length ? ', in ' + names.join(', called from ') : '';
}

// The fault's one line: "The program stopped: it …, in F, called from main. Fix it and press Run."
export function faultText(error, stack) {
  return 'The program stopped: ' + kindOf(error) + placeOf(stack) + '. Fix it and press Run.';
}
