// --host-env NAME=VALUE[,NAME=VALUE...]: variables the benchmarks add to the host's environment,
// to measure a setting of the web engine before building it in.
export function parseHostEnv(option = '') {
  return Object.fromEntries(option.split(',').filter(Boolean).map((pair) => {
    const eq = pair.indexOf('=');
    if (eq < 1) throw new Error(`--host-env wants NAME=VALUE, got ${pair}`);
    return [pair.slice(0, eq), pair.slice(eq + 1)];
  }));
}
