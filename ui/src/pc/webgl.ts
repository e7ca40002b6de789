// The graphics tests the window runs itself: a fixed scene bound by fill rate
// (full-screen layers of a shaded pattern, blended), drawn off-screen for a
// fixed time. Throughput is the pixels filled per second in megapixels.

export interface GpuFigure {
  mpix: number;
  renderer: string;
}

const VERTEX = `attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }`;
// A little arithmetic per pixel keeps every layer honest without making the
// test bound by the shader instead of the fill.
const FRAGMENT = `precision mediump float;
uniform float layer;
void main() {
  vec2 q = gl_FragCoord.xy * 0.01 + layer;
  float v = sin(q.x) * cos(q.y) * 0.5 + 0.5;
  gl_FragColor = vec4(v, 1.0 - v, fract(layer * 0.37), 0.08);
}`;
const LAYERS_PER_FRAME = 8;

export interface Scene {
  gl: WebGLRenderingContext;
  renderer: string;
  draw(width: number, height: number, frame: number): void;
  dispose(): void;
}

function rendererName(gl: WebGLRenderingContext): string {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  return typeof name === 'string' ? name.slice(0, 120) : '';
}

export function createScene(width: number, height: number): Scene | null {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  let gl: WebGLRenderingContext | null = null;
  try {
    gl = canvas.getContext('webgl', { antialias: false, preserveDrawingBuffer: false, powerPreference: 'high-performance' });
  } catch {
    gl = null;
  }
  if (!gl) return null;
  const ctx = gl;
  const shader = (type: number, source: string) => {
    const s = ctx.createShader(type)!;
    ctx.shaderSource(s, source);
    ctx.compileShader(s);
    return s;
  };
  const program = ctx.createProgram()!;
  ctx.attachShader(program, shader(ctx.VERTEX_SHADER, VERTEX));
  ctx.attachShader(program, shader(ctx.FRAGMENT_SHADER, FRAGMENT));
  ctx.linkProgram(program);
  if (!ctx.getProgramParameter(program, ctx.LINK_STATUS)) return null;
  ctx.useProgram(program);
  const buffer = ctx.createBuffer();
  ctx.bindBuffer(ctx.ARRAY_BUFFER, buffer);
  ctx.bufferData(ctx.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), ctx.STATIC_DRAW);
  const at = ctx.getAttribLocation(program, 'p');
  ctx.enableVertexAttribArray(at);
  ctx.vertexAttribPointer(at, 2, ctx.FLOAT, false, 0, 0);
  ctx.enable(ctx.BLEND);
  ctx.blendFunc(ctx.SRC_ALPHA, ctx.ONE_MINUS_SRC_ALPHA);
  const layer = ctx.getUniformLocation(program, 'layer');
  return {
    gl: ctx,
    renderer: rendererName(ctx),
    draw(w, h, frame) {
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
      }
      ctx.viewport(0, 0, w, h);
      ctx.clear(ctx.COLOR_BUFFER_BIT);
      for (let i = 0; i < LAYERS_PER_FRAME; i++) {
        ctx.uniform1f(layer, frame + i / LAYERS_PER_FRAME);
        ctx.drawArrays(ctx.TRIANGLE_STRIP, 0, 4);
      }
    },
    dispose() {
      ctx.getExtension('WEBGL_lose_context')?.loseContext();
    },
  };
}

const frameDone = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// Megapixels per second at width × height over `ms`; 0 without WebGL.
export async function measure(scene: Scene, width: number, height: number, ms: number): Promise<number> {
  const pixels = new Uint8Array(4);
  const start = performance.now();
  let frames = 0;
  while (performance.now() - start < ms) {
    scene.draw(width, height, frames);
    // Reading a pixel waits for the frame to be filled.
    scene.gl.readPixels(0, 0, 1, 1, scene.gl.RGBA, scene.gl.UNSIGNED_BYTE, pixels);
    frames++;
    await frameDone();
  }
  const seconds = (performance.now() - start) / 1000;
  return seconds > 0 ? (frames * LAYERS_PER_FRAME * width * height) / seconds / 1e6 : 0;
}

const NO_WEBGL = 'WebGL недоступен';

// The quick run's graphics part: 1920×1080 for 5 s.
export async function quickGpuTest(): Promise<GpuFigure> {
  const scene = createScene(1920, 1080);
  if (!scene) return { mpix: 0, renderer: NO_WEBGL };
  try {
    return { mpix: await measure(scene, 1920, 1080, 5000), renderer: scene.renderer };
  } finally {
    scene.dispose();
  }
}

// The medium run's graphics part: three resolutions, then a longer load whose
// end is compared with its start.
export async function mediumGpuTest() {
  const scene = createScene(1920, 1080);
  if (!scene) return { mpix720: 0, mpix1080: 0, mpix1440: 0, sustain: 1, renderer: NO_WEBGL };
  try {
    const mpix720 = await measure(scene, 1280, 720, 3000);
    const mpix1080 = await measure(scene, 1920, 1080, 3000);
    const mpix1440 = await measure(scene, 2560, 1440, 3000);
    const first = await measure(scene, 1920, 1080, 3000);
    await measure(scene, 1920, 1080, 15000);
    const last = await measure(scene, 1920, 1080, 3000);
    return { mpix720, mpix1080, mpix1440, sustain: first > 0 ? last / first : 1, renderer: scene.renderer };
  } finally {
    scene.dispose();
  }
}

// The stress test's graphics load: frames paced by the display, each filled
// for a few milliseconds of the page's time, so the page keeps answering (its
// charts, its polling) while the graphics card works. Ends when `running`
// says stop.
export function gpuLoad(running: () => boolean): void {
  const scene = createScene(1920, 1080);
  if (!scene) return;
  let frame = 0;
  const tick = () => {
    if (!running()) {
      scene.dispose();
      return;
    }
    // Each frame is waited for (a pixel read) before the next is queued, so no backlog of
    // frames builds up behind the page's own drawing.
    const pixel = new Uint8Array(4);
    const start = performance.now();
    do {
      scene.draw(1920, 1080, frame++);
      scene.gl.readPixels(0, 0, 1, 1, scene.gl.RGBA, scene.gl.UNSIGNED_BYTE, pixel);
    } while (performance.now() - start < 8);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}
