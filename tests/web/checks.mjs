// The browser tests' verdicts: each check prints one line and the run goes on,
// so that one failure does not hide the others; the process fails at the end.
const failures = [];

export function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) failures.push(what);
}

export function exitOnFailures() {
  if (failures.length > 0) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
}
