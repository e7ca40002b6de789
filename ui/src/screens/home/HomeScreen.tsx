import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../../api';
import { ConnectionBadge } from '../../app/ConnectionBadge';
import { useSnapshot } from '../../app/snapshot';
import { useConnection } from '../../app/useConnection';
import { Card, formatNumber, plural, pluralForm, Spinner } from '../../design';
import { ramTotal } from '../pc/describe';
import './home.css';

function useVersion(): { version: string | null; error: string | null } {
  const { state } = useConnection();
  const [version, setVersion] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Asked again each time the connection comes back, until it is known.
  useEffect(() => {
    if (version !== null || state === 'lost') return;
    let live = true;
    api.version().then(
      (reply) => {
        if (!live) return;
        setVersion(reply.version);
        setError(null);
      },
      (failure) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [state, version]);

  return { version, error };
}

function TweaksSummary() {
  const { snapshot, error } = useSnapshot();
  if (!snapshot) {
    return error ? <p class="muted">{errorText(error)}</p> : <Spinner size={16} />;
  }
  const applied = snapshot.tweaks.filter((tweak) => tweak.applied).length;
  return (
    <>
      <p>
        Включено <span class="tnum">{applied}</span> из{' '}
        <span class="tnum">{plural(snapshot.tweaks.length, ['твика', 'твиков', 'твиков'])}</span>.
      </p>
      <p>
        <a href="#/tweaks">Открыть твики</a>
      </p>
    </>
  );
}

function PcSummary() {
  const { snapshot, error } = useSnapshot();
  if (!snapshot?.ready || !snapshot.hw) {
    if (!snapshot && error) return <p class="muted">{errorText(error)}</p>;
    return (
      <p class="row muted">
        <Spinner size={16} label={null} />
        <span>Определяем железо…</span>
      </p>
    );
  }
  const { hw } = snapshot;
  const score = snapshot.pc_score;
  return (
    <>
      <dl class="facts">
        <dt>Видеокарта</dt>
        <dd>{hw.gpus.length > 0 ? snapshot.gpu?.name : 'не определена'}</dd>
        <dt>Процессор</dt>
        <dd>{hw.cpu?.name || 'не определён'}</dd>
        <dt>Память</dt>
        <dd class="tnum">{ramTotal(hw)}</dd>
        {score !== undefined && (
          <>
            <dt>Оценка ПК</dt>
            <dd class="tnum">
              {formatNumber(Math.round(score))} {pluralForm(Math.round(score), ['балл', 'балла', 'баллов'])}
            </dd>
          </>
        )}
      </dl>
      <p>
        <a href="#/pc">Подробнее в «Мой ПК»</a>
      </p>
    </>
  );
}

export default function HomeScreen() {
  const { version, error } = useVersion();

  return (
    <div>
      <header class="page-head">
        <h1>Главная</h1>
        <p class="muted">Состояние программы и коротко о вашем компьютере.</p>
      </header>
      <div class="home-grid">
        <Card title="Программа" icon="bolt">
          <dl class="facts">
            <dt>Версия</dt>
            <dd class="tnum">
              {version ?? (error ? <span class="muted">{error}</span> : <Spinner size={16} />)}
            </dd>
            <dt>Связь</dt>
            <dd>
              <ConnectionBadge />
            </dd>
          </dl>
        </Card>
        <Card title="Твики" icon="bolt">
          <TweaksSummary />
        </Card>
        <Card title="ПК вкратце" icon="cpu">
          <PcSummary />
        </Card>
      </div>
    </div>
  );
}
