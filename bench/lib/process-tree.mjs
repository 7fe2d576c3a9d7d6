// Memory and CPU of a process and all its children, read from /proc.
import fs from 'node:fs';
import { processesByParent } from '../../e2e/window/lib/harness.mjs';

const clockTicks = 100; // USER_HZ on Linux

function tree(root) {
  const byParent = processesByParent();
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(byParent.get(all[i]) ?? []));
  return all;
}

// Process names as the benchmarks report them: the host's or the floor's three (the name is cut
// to 15 characters), Chromium's by --type.
function processKind(pid) {
  const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  if (comm !== 'chromium') return comm.replace(/^velumo-bench.*/, 'floor').replace(/^velumo-.*/, 'host');
  const type = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1];
  return type ? `chromium ${type}` : 'chromium';
}

export function memoryOf(root) {
  let rss = 0;
  let pss = 0;
  let dirty = 0;
  const parts = [];
  for (const pid of tree(root)) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
      rss += kb('Rss');
      pss += kb('Pss');
      dirty += kb('Private_Dirty');
      parts.push({ pid, name: processKind(pid), pssMB: kb('Pss') / 1024, privateDirtyMB: kb('Private_Dirty') / 1024 });
    } catch {
      // gone meanwhile
    }
  }
  return { rssMB: rss / 1024, pssMB: pss / 1024, privateDirtyMB: dirty / 1024, aloneMB: uniqueMemoryMB(parts.map((p) => p.pid)), parts };
}

// The physical memory of a process tree with every page counted once: what the tree uses alone.
// PSS splits a shared page among all its users, so a tree's PSS falls whenever other programs on
// the machine map the same libraries (another WebKit program, say); this does not. Needs root
// (the page frame numbers); null otherwise.
function uniqueMemoryMB(pids) {
  const frames = new Set();
  const entries = Buffer.alloc(8 * 4096);
  for (const pid of pids) {
    let smaps;
    let fd;
    try {
      smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
      fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue; // gone meanwhile
    }
    try {
      let range = null;
      for (const line of smaps.split('\n')) {
        const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (head) {
          range = [BigInt(`0x${head[1]}`) / 4096n, BigInt(`0x${head[2]}`) / 4096n];
          continue;
        }
        if (!range || !/^Rss:\s+[1-9]/.test(line)) continue;
        for (let page = range[0]; page < range[1];) {
          const count = range[1] - page < 4096n ? Number(range[1] - page) : 4096;
          const read = fs.readSync(fd, entries, 0, count * 8, Number(page * 8n));
          for (let i = 0; i < read / 8; i++) {
            const entry = entries.readBigUInt64LE(i * 8);
            const frame = entry & ((1n << 55n) - 1n);
            if (entry & (1n << 63n)) {
              if (frame === 0n) return null; // frame numbers hidden: not root
              frames.add(frame);
            }
          }
          page += BigInt(count);
        }
      }
    } finally {
      fs.closeSync(fd);
    }
  }
  return (frames.size * 4096) / (1024 * 1024);
}

// The largest mappings of one process by PSS, with their private dirty share.
export function mappingsOf(pid, top = 8) {
  const groups = new Map();
  let current = null;
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      current = (head[1] || '[anonymous]').replace(/^\/usr\/lib\/x86_64-linux-gnu\//, '');
      if (!groups.has(current)) groups.set(current, { pss: 0, dirty: 0 });
      continue;
    }
    const field = /^(Pss|Private_Dirty):\s+(\d+) kB/.exec(line);
    if (field && current) groups.get(current)[field[1] === 'Pss' ? 'pss' : 'dirty'] += Number(field[2]);
  }
  return [...groups].sort((a, b) => b[1].pss - a[1].pss).slice(0, top)
    .map(([name, { pss, dirty }]) => `${(pss / 1024).toFixed(1).padStart(6)} MB PSS ` +
      `(${(dirty / 1024).toFixed(1)} private dirty)  ${name}`);
}

export function cpuSecondsOf(root) {
  let ticks = 0;
  for (const pid of tree(root)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      // gone meanwhile
    }
  }
  return ticks / clockTicks;
}
