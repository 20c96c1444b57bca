// Runs a benchmark's body in a sandbox of the end-to-end harness (no window manager) and ends the
// process: 0 when the body finished, 1 when it threw, after printing the error and the end of every
// process's standard error. The sandbox is closed either way.
const { Sandbox } = await import('../../tests/e2e/lib/sandbox.mjs');

export async function sandboxed(name, tag, body) {
  const sb = await Sandbox.create(name, { wm: false });
  let code = 0;
  try {
    await body(sb);
  } catch (err) {
    code = 1;
    console.error(`${tag}: ${err.stack ?? err}`);
    for (const p of sb.procs) console.error(`--- ${p.label} exit ${JSON.stringify(p.exit)}\n${p.stderr.slice(-1500)}`);
  } finally {
    await sb.close();
  }
  process.exit(code);
}
