// The tape's lines that have a screen of their own, as Playwright presses
// them: { line, keys } or { line, wait } in ms; enough of the tape format for
// the tapes the tests play (expectations, settings and sections have no screen).
export function tapeSteps(text) {
  const names = {
    enter: 'Enter', esc: 'Escape', space: ' ', tab: 'Tab', backspace: 'Backspace', up: 'ArrowUp',
    down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', pgup: 'PageUp', pgdn: 'PageDown',
    home: 'Home', end: 'End', ins: 'Insert', del: 'Delete',
  };
  const steps = [];
  text.split('\n').forEach((raw, index) => {
    const line = raw.trim();
    const number = index + 1;
    if (!line || line.startsWith('#') || line.startsWith('expect') || line.startsWith('set ')) {
      return;
    }
    const wait = /^wait\s+([0-9.]+)\s*(ms|s)$/.exec(line);
    const typed = /^type(@\S+)? (.*)$/.exec(line);
    const repeated = /^(\S+)\s+([0-9]+)$/.exec(line);
    if (typed) {
      steps.push({ line: number, keys: [...typed[2]] });
    } else if (/^wait\s+until\s/.test(line)) {
      steps.push({ line: number, wait: 0 });
    } else if (wait) {
      steps.push({ line: number, wait: Number(wait[1]) * (wait[2] === 'ms' ? 1 : 1000) });
    } else {
      const [name, times] = repeated ? [repeated[1], Number(repeated[2])] : [line, 1];
      const key = names[name.toLowerCase()] || ([...name].length === 1 ? name : null);
      if (!key) throw new Error(`the tests do not play the key ${line}`);
      steps.push({ line: number, keys: Array(times).fill(key) });
    }
  });
  return steps;
}
