// nginx as the benchmarks' reference side: started inside a sandbox of the end-to-end harness with a
// configuration of the benchmark's own (`http` is the body of its http block), its files under `dir`,
// and waited for until it listens on `port`.
import fs from 'node:fs';
import path from 'node:path';

const { waitFor, GiveUp } = await import('../../tests/e2e/lib/wait.mjs');

// As many worker processes as the program has worker threads (src/common/runtime.hpp).
export const NGINX_WORKERS = 2;

export async function startNginx(sb, { dir, port, http, command = (cmd, args) => [cmd, args] }) {
  for (const d of ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) fs.mkdirSync(path.join(dir, d), { recursive: true });
  const conf = path.join(dir, 'nginx.conf');
  const log = path.join(dir, 'error.log');
  fs.writeFileSync(conf, `daemon off;
master_process on;
worker_processes ${NGINX_WORKERS};
user root;
pid ${dir}/nginx.pid;
error_log ${log} warn;
events { worker_connections 4096; multi_accept on; }
http {
  access_log off;
  server_tokens off;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
${http}
}
`);
  const [cmd, args] = command('nginx', ['-p', dir, '-c', conf, '-e', log]);
  const nginx = sb.spawn('nginx', cmd, args);
  await waitFor(async () => {
    if (!nginx.running) throw new GiveUp(`nginx ended: ${nginx.stderr}${fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : ''}`);
    return sb.probe(port);
  }, { timeoutMs: 10_000, what: 'nginx to listen' });
  return nginx;
}
