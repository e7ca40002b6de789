import { useEffect, useState } from 'preact/hooks';
import { api, type DriverEntry, type DriverGroup, type DriversStatus, type DriverUpdate } from '../../api';
import { useJob, type JobView } from '../../state/jobs';
import { showError } from '../../state/showError';
import { Badge, Button, Card, Dialog, formatSize, Icon, isIconName, plural, ProgressBar, toast, Waiting } from '../../design';
import { DRIVER_MARK, dateLine, vendorScreen } from '../../pc/driverMarks';
import { driverInstall, driverSearch, driversStatus, driverSurvey, onDriversStatus } from '../../state/driverJobs';
import './drivers.css';

const DEVICES = ['устройство', 'устройства', 'устройств'] as const;
const UPDATES = ['обновление', 'обновления', 'обновлений'] as const;

export default function DriversScreen() {
  const [status, setStatus] = useState<DriversStatus | null>(driversStatus());
  const survey = useJob(driverSurvey);
  const search = useJob(driverSearch);
  const install = useJob(driverInstall);

  useEffect(() => {
    const off = onDriversStatus(setStatus);
    if (driverSurvey.view.phase === 'idle') void driverSurvey.start({ rescan: false });
    // Coming back while the program still searches or installs (the window
    // was reloaded): pick that work up again.
    void api
      .drivers()
      .then((s) => {
        setStatus(s);
        if (s.wu.state === 'searching' && driverSearch.view.phase !== 'running') void driverSearch.start(null);
        if (s.install.state === 'running' && driverInstall.view.phase !== 'running') void driverInstall.start(null);
      })
      .catch(() => {});
    return off;
  }, []);

  useEffect(() => {
    for (const job of [survey, search, install]) if (job.phase === 'failed') showError(job.error);
  }, [survey.phase, search.phase, install.phase]);

  const deviceManager = async () => {
    try {
      await api.openDeviceManager();
    } catch (error) {
      showError(error);
    }
  };

  const surveying = survey.phase === 'running';
  return (
    <div class="drivers stack" data-testid="drivers-screen">
      <header class="page-head">
        <h1>Драйверы</h1>
        <p class="muted">
          Драйверы, от которых зависят игры, сеть и звук: их версии и возраст, устройства с ошибками и обновления из
          Центра обновления Windows.
        </p>
      </header>
      <div class="toolbar">
        <Button
          icon="refresh"
          busy={surveying}
          data-testid="drivers-rescan"
          onClick={() => void driverSurvey.start({ rescan: true })}
        >
          Проверить заново
        </Button>
        <Button icon="window" data-testid="drivers-devmgmt" onClick={() => void deviceManager()}>
          Диспетчер устройств
        </Button>
      </div>
      {!status?.ready ? (
        surveying || !status ? (
          <Waiting class="page-state">Проверяем драйверы…</Waiting>
        ) : (
          <p class="page-state muted">Драйверы ещё не проверены: нажмите «Проверить заново».</p>
        )
      ) : (
        <>
          {surveying && <ProgressBar label="Проверяем драйверы заново" />}
          <Problems status={status} />
          <Groups groups={status.groups} />
        </>
      )}
      <Updates status={status} search={search} install={install} />
    </div>
  );
}

function Problems({ status }: { status: DriversStatus }) {
  if (status.problems.length === 0) {
    return (
      <p class="notice notice--green" data-testid="drivers-problems">
        Windows не сообщает о проблемах с устройствами.
      </p>
    );
  }
  return (
    <div class="notice notice--red stack" data-testid="drivers-problems">
      <strong>Проблемы: {plural(status.problems.length, DEVICES)}</strong>
      <ul class="plain-list drivers-problems">
        {status.problems.map((p, index) => (
          <li key={index}>
            <span class="drivers-problems__name">{p.name}</span>
            {' — '}
            {p.text}
            <span class="muted">
              {p.cls ? ` · ${p.cls}` : ''} · код {p.code}
            </span>
          </li>
        ))}
      </ul>
      <p class="muted">Откройте «Диспетчер устройств», чтобы обновить или переустановить драйвер такого устройства.</p>
    </div>
  );
}

function Groups({ groups }: { groups: DriverGroup[] }) {
  const shown = groups.filter((g) => g.items.length > 0);
  if (shown.length === 0) return <p class="page-state muted">Windows не назвала ни одного драйвера этих устройств.</p>;
  return (
    <div class="drivers-groups">
      {shown.map((group) => (
        <Card
          key={group.id}
          title={group.title}
          icon={isIconName(group.icon) ? group.icon : 'puzzle'}
          aside={<span class="muted tnum">{group.items.length}</span>}
          class="drivers-group"
        >
          <ul class="plain-list" data-testid={`drivers-group-${group.id}`}>
            {group.items.map((entry, index) => (
              <DriverRow key={index} entry={entry} />
            ))}
          </ul>
        </Card>
      ))}
    </div>
  );
}

function DriverRow({ entry }: { entry: DriverEntry }) {
  const mark = DRIVER_MARK[entry.status];
  const version = entry.pretty ? `${entry.pretty} (${entry.version})` : entry.version;
  const facts = [version && `версия ${version}`, dateLine(entry.date, entry.age_days), entry.provider]
    .filter(Boolean)
    .join(' · ');
  const own = vendorScreen(entry.vendor);
  const openLink = async () => {
    try {
      if (!(await api.openUrl(entry.link))) toast('Эту страницу Vorlix открыть не может.', 'error');
    } catch (error) {
      showError(error);
    }
  };
  return (
    <li class="drivers-row" data-testid="drivers-entry">
      <div class="drivers-row__head">
        <span class="drivers-row__name">{entry.name}</span>
        <Badge tone={mark.tone}>{mark.label}</Badge>
      </div>
      <span class="muted tnum">{facts || 'Версия и дата неизвестны'}</span>
      {entry.note && <span class={`drivers-row__note drivers-row__note--${entry.status}`}>{entry.note}</span>}
      {(entry.link || own) && (
        <div class="row drivers-row__links">
          {entry.link && (
            <Button icon="globe" onClick={() => void openLink()}>
              {entry.link_title || 'Сайт производителя'}
            </Button>
          )}
          {own && <a href={own.href}>{own.label}</a>}
        </div>
      )}
    </li>
  );
}

interface UpdatesProps {
  status: DriversStatus | null;
  search: JobView<null, DriversStatus>;
  install: JobView<string[] | null, DriversStatus>;
}

function Updates({ status, search, install }: UpdatesProps) {
  const wu = status?.wu;
  const inst = status?.install;
  const updates = wu?.state === 'done' ? wu.updates : [];
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [asking, setAsking] = useState(false);

  // A new list of updates starts with all of them chosen.
  const ids = updates.map((u) => u.id).join(',');
  useEffect(() => setChosen(new Set(updates.map((u) => u.id))), [ids]);

  const picked = updates.filter((u) => chosen.has(u.id));
  const toggle = (id: string) => {
    const next = new Set(chosen);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setChosen(next);
  };
  const run = () => {
    setAsking(false);
    void driverInstall.start(picked.map((u) => u.id));
  };
  const installRunning = install.phase === 'running' || inst?.state === 'running';

  return (
    <Card title="Обновления драйверов" icon="package" class="drivers-updates">
      <p class="muted">
        Vorlix спросит Центр обновления Windows, есть ли для этого ПК новые драйверы, и установит выбранные.
      </p>
      <div class="toolbar">
        <Button
          variant="primary"
          icon="search"
          busy={search.phase === 'running' || wu?.state === 'searching'}
          disabled={installRunning}
          data-testid="drivers-search"
          onClick={() => void driverSearch.start(null)}
        >
          {wu?.state === 'done' || wu?.state === 'error' ? 'Искать снова' : 'Искать обновления'}
        </Button>
      </div>
      {wu?.state === 'searching' && (
        <div class="stack">
          <ProgressBar label="Поиск обновлений драйверов" />
          <p class="muted">{search.progress?.step ?? 'Ищем обновления…'}</p>
        </div>
      )}
      {wu?.state === 'error' && (
        <p class="notice notice--red" data-testid="drivers-search-error">
          Поиск не удался: {wu.error || 'Центр обновления Windows не ответил.'}
        </p>
      )}
      {wu?.state === 'done' &&
        (updates.length === 0 ? (
          <p class="notice notice--green" data-testid="drivers-updates">
            Центр обновления Windows не нашёл новых драйверов для этого ПК.
          </p>
        ) : (
          <div class="stack">
            <ul class="plain-list drivers-updates__list" data-testid="drivers-updates">
              {updates.map((u) => (
                <UpdateRow key={u.id} update={u} checked={chosen.has(u.id)} onToggle={() => toggle(u.id)} />
              ))}
            </ul>
            <div class="toolbar">
              <Button
                variant="primary"
                icon="check"
                disabled={picked.length === 0 || installRunning}
                busy={installRunning}
                data-testid="drivers-install"
                onClick={() => setAsking(true)}
              >
                Установить выбранные ({picked.length})
              </Button>
            </div>
          </div>
        ))}
      {inst && inst.state !== 'idle' && <InstallLog install={inst} step={install.progress?.step} />}
      <Dialog
        open={asking}
        title="Установить драйверы?"
        onClose={() => setAsking(false)}
        actions={
          <>
            <Button variant="primary" data-testid="drivers-install-confirm" onClick={run}>
              Установить
            </Button>
            <Button data-autofocus onClick={() => setAsking(false)}>
              Отмена
            </Button>
          </>
        }
      >
        <p>Центр обновления Windows скачает и установит {plural(picked.length, UPDATES)}:</p>
        <ul class="drivers-plan">
          {picked.map((u) => (
            <li key={u.id}>{u.title || u.model}</li>
          ))}
        </ul>
        <p class="muted">
          Сначала Vorlix создаст точку восстановления: если с новым драйвером что-то пойдёт не так, Windows можно
          вернуть к ней. Экран может мигнуть, а после установки Windows может попросить перезагрузку.
        </p>
      </Dialog>
    </Card>
  );
}

function UpdateRow({ update, checked, onToggle }: { update: DriverUpdate; checked: boolean; onToggle: () => void }) {
  const facts = [update.maker, update.model, update.date && `от ${update.date}`, update.size > 0 && formatSize(update.size)]
    .filter(Boolean)
    .join(' · ');
  return (
    <li class="drivers-update">
      <label class="check">
        <input type="checkbox" checked={checked} onChange={onToggle} data-testid={`drivers-update-${update.id}`} />
        <span class="drivers-update__title">{update.title || update.model || update.id}</span>
        {update.gpu && <Badge tone="blue">Видеокарта</Badge>}
      </label>
      <span class="muted tnum">{facts}</span>
    </li>
  );
}

function InstallLog({ install, step }: { install: DriversStatus['install']; step: string | undefined }) {
  const tone = install.state === 'done' ? 'green' : install.state === 'error' ? 'red' : 'blue';
  return (
    <div class={`notice notice--${tone} stack`} role="status" data-testid="drivers-install-log">
      {install.state === 'running' && <ProgressBar label={step ?? 'Устанавливаем драйверы'} />}
      <ul class="plain-list drivers-log">
        {install.log.map((line, index) => (
          <li key={index}>{line}</li>
        ))}
      </ul>
      {install.state === 'done' && install.reboot && (
        <p>
          <Icon name="alert" size={16} /> Перезагрузите ПК, чтобы новые драйверы заработали.
        </p>
      )}
    </div>
  );
}
