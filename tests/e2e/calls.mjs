// Recorded calls in arrival order, and a way for a test to wait for one.

export function callLog() {
  const calls = [];
  const waiters = new Set();

  const record = (entry) => {
    calls.push(entry);
    for (const w of [...waiters]) w();
  };

  /** Resolves with the first call from index `after` on that matches, waiting for it when needed. */
  const waitForCall = (match, { after = 0, timeout = 10_000, what = "a call" } = {}) =>
    new Promise((resolvePromise, reject) => {
      const check = () => {
        const found = calls.slice(after).find(match);
        if (!found) return false;
        waiters.delete(check);
        clearTimeout(timer);
        resolvePromise(found);
        return true;
      };
      const timer = setTimeout(() => {
        waiters.delete(check);
        reject(new Error(`timed out waiting for ${what}; calls: ${JSON.stringify(calls.map((c) => c.method ?? c.window))}`));
      }, timeout);
      if (!check()) waiters.add(check);
    });

  return { calls, record, waitForCall };
}
