-- One report per user and game: the ratio of the frame rate the user measured to the
-- program's own estimate. Everyone reads only the per-game combination (fps_stats).
create table public.fps_reports (
  user_id    uuid not null,
  appid      integer not null check (appid > 0),
  ratio      double precision not null check (ratio between 0.3 and 3.0),
  gpu_name   text not null default '' check (char_length(gpu_name) <= 80),
  cpu_name   text not null default '' check (char_length(cpu_name) <= 80),
  version    text not null default '' check (char_length(version) <= 32),
  updated_at timestamptz not null default now(),
  primary key (user_id, appid)
);

-- fps_stats groups by game and orders each game's ratios: both come from this index.
create index fps_reports_appid_ratio_idx on public.fps_reports (appid, ratio);

alter table public.fps_reports enable row level security;

create policy fps_reports_read_own on public.fps_reports
  for select to authenticated using (user_id = (select auth.uid()));
create policy fps_reports_insert_own on public.fps_reports
  for insert to authenticated with check (user_id = (select auth.uid()));
create policy fps_reports_update_own on public.fps_reports
  for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

revoke delete, truncate on public.fps_reports from anon, authenticated;
revoke all on public.fps_reports from anon;

-- Per game: how many reports count and their median ratio. The program clamps what it
-- sends to 0.3..3.0, so a report at or near those bounds is almost always a typing slip or
-- a broken measurement; only ratios within 0.4..2.5 count, and the median keeps a few wild
-- ones among them from moving the figure. The view runs with its owner's rights (it must
-- see every user's reports) and exposes only these aggregates.
create view public.fps_stats as
select appid,
       count(*)::integer as n,
       round((percentile_cont(0.5) within group (order by ratio))::numeric, 3)::double precision as med
  from public.fps_reports
 where ratio between 0.4 and 2.5
 group by appid;

revoke all on public.fps_stats from anon, authenticated;
grant select on public.fps_stats to anon, authenticated;
