// The page's output pane: what the program writes, readable however much it
// writes. A line, or a block of up to kMaxPeriod lines, that comes again right
// after itself is shown once, followed by a count that grows in place ("×142",
// or "×142 (the 2 lines above)"), as the desktop's watch shows it
// (tools/fold/LineFolder.cpp); and the pane keeps the last kMaxLines lines.
// The program's own streams are not changed: this is only what the pane shows.
const kMaxPeriod = 8;
const kMaxLines = 1000;

export function countText(times, period) {
  return '\u00d7' + times + (period > 1 ? ' (the ' + period + ' lines above)' : '');
}

export class OutputPane {
  // What the element shows stays until the first clear().
  constructor(element) {
    this.element = element;
    this.reset();
  }

  clear() {
    this.element.replaceChildren();
    this.reset();
  }

  reset() {
    this.recent = []; // the last lines shown, [text, className], at most kMaxPeriod
    this.period = 0; // the block that repeats is the last `period` of recent (0: none)
    this.matched = 0; // how far into the block's next repetition the input is
    this.repeats = 0; // whole repetitions seen after the block itself
    this.counter = null; // the count line of the repetition going on
    this.shown = 0;
    this.dropped = 0;
    this.droppedLine = null;
  }

  add(text, className) {
    if (this.period > 0) {
      const [expected, expectedClass] = this.recent[this.recent.length - this.period + this.matched];
      if (text === expected && className === expectedClass) {
        if (++this.matched === this.period) {
          this.repeats++;
          this.matched = 0;
          this.showCount();
        }
        return;
      }
      this.endRepetition();
    }
    for (let period = 1; period <= this.recent.length; period++) {
      const [earlier, earlierClass] = this.recent[this.recent.length - period];
      if (earlier === text && earlierClass === className) {
        this.period = period;
        this.matched = 0;
        this.add(text, className);
        return;
      }
    }
    this.show(text, className);
  }

  // The start of a repetition that did not come whole was held back: it was real output.
  endRepetition() {
    const held = this.recent.slice(this.recent.length - this.period, this.recent.length - this.period + this.matched);
    this.period = this.matched = this.repeats = 0;
    this.counter = null;
    for (const [text, className] of held) this.show(text, className);
  }

  showCount() {
    if (!this.counter) {
      this.counter = this.append('', 'count');
    }
    this.counter.textContent = '  ' + countText(this.repeats + 1, this.period) + '\n';
  }

  show(text, className) {
    this.append(text + '\n', className);
    this.recent.push([text, className]);
    if (this.recent.length > kMaxPeriod) this.recent.shift();
  }

  append(text, className) {
    const line = document.createElement('span');
    if (className) line.className = className;
    line.textContent = text;
    this.element.appendChild(line);
    if (++this.shown > kMaxLines) this.dropOldest();
    this.element.scrollTop = this.element.scrollHeight;
    return line;
  }

  dropOldest() {
    if (!this.droppedLine) {
      this.droppedLine = document.createElement('span');
      this.droppedLine.className = 'count';
      this.element.prepend(this.droppedLine);
    }
    this.droppedLine.nextSibling.remove();
    this.shown--;
    this.droppedLine.textContent = '… ' + ++this.dropped + ' earlier lines are no longer shown\n';
  }
}
