// The two benchmark runs as jobs: the program measures processor, memory and
// disk while its status is polled; when it waits for the graphics part, the
// window measures WebGL and hands the figure back.
import { api, ApiError, type BenchResult, type BenchStatus, type Calibration } from '../../api';
import { createJob, type JobStatus } from '../../state/jobs';
import { mediumGpuTest, quickGpuTest } from '../../pc/webgl';

function running<R>(s: BenchStatus): JobStatus<R> {
  if (s.state === 'error') throw new ApiError('failure', s.error || 'Тест не удался');
  return { done: false, progress: { percent: s.progress, step: s.step } };
}

export const quickBench = createJob<void, BenchResult>({
  async start() {
    await api.benchQuick();
    return { done: false, progress: { percent: 0, step: 'Процессор: одно ядро' } };
  },
  async status() {
    const s = await api.benchStatus();
    if (s.state === 'need_gpu' && !s.medium) {
      const figure = await quickGpuTest();
      return { done: true, result: await api.benchGpu(figure.mpix, figure.renderer) };
    }
    return running(s);
  },
});

export const mediumBench = createJob<void, Calibration>({
  async start() {
    await api.benchMedium();
    return { done: false, progress: { percent: 0, step: 'Процессор: одно ядро' } };
  },
  async status() {
    const s = await api.benchStatus();
    if (s.state === 'need_gpu' && s.medium) return { done: true, result: await api.benchMediumGpu(await mediumGpuTest()) };
    return running(s);
  },
});
