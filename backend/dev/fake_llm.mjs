// A local stand-in for an OpenAI-style chat-completions endpoint. POST .../chat/completions
// answers one assistant message; any path under /fail/ answers 500, so a test picks the
// failure by the address it configures.
import http from 'node:http';

export function startFakeLlm({ port = 0 } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let raw = '';
    req.setEncoding('utf8');
    req.on('data', (d) => { raw += d; });
    req.on('end', () => {
      const send = (status, obj) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(obj));
      };
      let body = null;
      try { body = JSON.parse(raw); } catch { /* checked below */ }
      requests.push({ path: req.url, headers: req.headers, body });
      if (req.method !== 'POST' || !req.url.endsWith('/chat/completions')) {
        return send(404, { error: { message: `no such endpoint: ${req.method} ${req.url}` } });
      }
      if (req.url.startsWith('/fail/')) return send(500, { error: { message: 'model overloaded' } });
      const msgs = body && Array.isArray(body.messages) ? body.messages : null;
      if (!msgs || !msgs.every((m) => m && typeof m.role === 'string' && typeof m.content === 'string')) {
        return send(400, { error: { message: 'messages must be a list of {role, content}' } });
      }
      const last = msgs.filter((m) => m.role === 'user').pop();
      send(200, {
        id: `chatcmpl-${requests.length}`,
        object: 'chat.completion',
        choices: [{ index: 0, finish_reason: 'stop',
          message: { role: 'assistant', content: `Тестовый ответ на: ${last ? last.content : ''}` } }],
      });
    });
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}`;
      resolve({
        url,
        completions: `${url}/v1/chat/completions`,
        failing: `${url}/fail/v1/chat/completions`,
        requests,
        close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
      });
    });
  });
}
