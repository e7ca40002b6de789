-- One row per user: their best quick-benchmark result, read by everyone as the top list.
create table public.leaderboard (
  user_id    uuid primary key,
  name       text not null check (char_length(name) between 1 and 64),
  avatar     text not null default '' check (char_length(avatar) <= 400),
  total      integer not null check (total >= 0),
  cpu_single integer not null default 0 check (cpu_single >= 0),
  cpu_multi  integer not null default 0 check (cpu_multi >= 0),
  gpu        integer not null default 0 check (gpu >= 0),
  ram        integer not null default 0 check (ram >= 0),
  disk       integer not null default 0 check (disk >= 0),
  gpu_name   text not null default '' check (char_length(gpu_name) <= 80),
  cpu_name   text not null default '' check (char_length(cpu_name) <= 80),
  ram_gb     integer not null default 0 check (ram_gb >= 0),
  version    text not null default '' check (char_length(version) <= 32),
  updated_at timestamptz not null default now()
);

-- The top list reads "order by total desc limit 200": walking this index stops after 200
-- entries however large the table grows.
create index leaderboard_total_idx on public.leaderboard (total desc);

alter table public.leaderboard enable row level security;

create policy leaderboard_read on public.leaderboard
  for select to anon, authenticated using (true);
create policy leaderboard_insert_own on public.leaderboard
  for insert to authenticated with check (user_id = (select auth.uid()));
create policy leaderboard_update_own on public.leaderboard
  for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

-- Rows are only ever upserted; nobody deletes through the API.
revoke delete, truncate on public.leaderboard from anon, authenticated;
revoke insert, update on public.leaderboard from anon;
