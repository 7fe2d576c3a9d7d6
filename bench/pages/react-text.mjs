// The start-up benchmark's React layer: React drawing the same thirty lines of text as the plain
// text page, and nothing else, so that what React itself costs in the web view can be told from
// what the dashboard's own script and data cost. Built by the benchmark with Vite.
import { createElement as h } from 'react';
import { createRoot } from 'react-dom/client';

function Lines() {
  const lines = Array.from({ length: 30 }, (_, i) =>
    h('p', { key: i }, `Série ${i + 1}: Paciente de Teste, CT, 120 imagens, recebida às 10:${String(i).padStart(2, '0')}.`));
  return h('main', null, h('h1', null, 'Painel'), lines);
}

createRoot(globalThis.document.getElementById('root')).render(h(Lines));
