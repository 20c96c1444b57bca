// Certificates for the stand-in service: one CA kept in a directory that
// several service processes (and the program, which trusts ca.pem) share, and
// one leaf certificate per process.
import { execFile } from 'node:child_process';
import { randomBytes, X509Certificate, createPrivateKey } from 'node:crypto';
import { promises as fs } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

function openssl(args, cwd) {
  return new Promise((resolve, reject) => {
    execFile('openssl', args, { cwd }, (err, stdout, stderr) => {
      if (err) {
        reject(new Error(`openssl ${args[0]} failed: ${stderr || err.message}`));
      } else {
        resolve(stdout);
      }
    });
  });
}

async function exists(file) {
  try {
    await fs.access(file);
    return true;
  } catch {
    return false;
  }
}

async function genKey(file) {
  await openssl(['genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', file]);
  await fs.chmod(file, 0o600);
}

function keyMatches(certPem, keyPem) {
  try {
    return new X509Certificate(certPem).checkPrivateKey(createPrivateKey(keyPem));
  } catch {
    return false;
  }
}

async function readCa(caDir) {
  const certFile = path.join(caDir, 'ca.pem');
  const keyFile = path.join(caDir, 'ca.key');
  const [cert, key] = await Promise.all([fs.readFile(certFile, 'utf8'), fs.readFile(keyFile, 'utf8')]);
  if (!keyMatches(cert, key)) {
    throw new Error(`${certFile} does not belong to ${keyFile}`);
  }
  return { certFile, keyFile, cert, key };
}

async function waitFor(file, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!(await exists(file))) {
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 25));
  }
  return true;
}

// Reuses <caDir>/ca.pem + ca.key, or makes them. Parallel starts on one
// directory must end with one CA: the key is claimed with an exclusive hard
// link (only one process wins), and ca.pem is renamed into place after it, so
// a present ca.pem always has its key beside it.
export async function ensureCa(caDir) {
  await fs.mkdir(caDir, { recursive: true });
  const certFile = path.join(caDir, 'ca.pem');
  const keyFile = path.join(caDir, 'ca.key');
  if (await exists(certFile)) return readCa(caDir);

  const tmp = await fs.mkdtemp(path.join(caDir, '.ca-'));
  try {
    const tmpKey = path.join(tmp, 'ca.key');
    const tmpCert = path.join(tmp, 'ca.pem');
    await genKey(tmpKey);
    await openssl([
      'req', '-x509', '-new', '-key', tmpKey, '-sha256', '-days', '3650',
      '-subj', '/CN=Quib stand-in service CA',
      '-addext', 'basicConstraints=critical,CA:TRUE',
      '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
      '-addext', 'subjectKeyIdentifier=hash',
      '-out', tmpCert,
    ]);
    let won = false;
    try {
      await fs.link(tmpKey, keyFile);
      won = true;
    } catch (err) {
      if (err.code !== 'EEXIST') throw err;
    }
    if (won) {
      await fs.rename(tmpCert, certFile);
    } else if (!(await waitFor(certFile, 15000))) {
      throw new Error(`${keyFile} exists but ${certFile} never appeared; remove the directory's CA files`);
    }
  } finally {
    await fs.rm(tmp, { recursive: true, force: true });
  }
  return readCa(caDir);
}

// A fresh key and certificate for loopback, signed by the CA; the files live in
// a temporary directory that the caller removes.
export async function makeLeaf(ca) {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'quib-service-'));
  const keyFile = path.join(dir, 'leaf.key');
  const csrFile = path.join(dir, 'leaf.csr');
  const certFile = path.join(dir, 'leaf.pem');
  const extFile = path.join(dir, 'leaf.ext');
  await genKey(keyFile);
  await openssl(['req', '-new', '-key', keyFile, '-subj', '/CN=localhost', '-out', csrFile]);
  await fs.writeFile(
    extFile,
    [
      'basicConstraints=critical,CA:FALSE',
      'keyUsage=critical,digitalSignature,keyEncipherment',
      'extendedKeyUsage=serverAuth',
      'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost',
      'subjectKeyIdentifier=hash',
      'authorityKeyIdentifier=keyid',
      '',
    ].join('\n'),
  );
  await openssl([
    'x509', '-req', '-in', csrFile, '-CA', ca.certFile, '-CAkey', ca.keyFile,
    '-set_serial', '0x' + randomBytes(16).toString('hex').replace(/^[89a-f]/, '1'),
    '-days', '30', '-sha256', '-extfile', extFile, '-out', certFile,
  ]);
  const [cert, key] = await Promise.all([fs.readFile(certFile, 'utf8'), fs.readFile(keyFile, 'utf8')]);
  return { dir, cert, key, remove: () => fs.rm(dir, { recursive: true, force: true }) };
}
