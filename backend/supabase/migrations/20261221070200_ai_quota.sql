-- The assistant's daily quota per computer (hardware id), counted by the ai-chat function
-- with the service key; no request role reads or writes it.
create table public.ai_quota (
  hwid text not null check (hwid ~ '^[0-9a-f]{40}$'),
  day  date not null,
  used integer not null check (used >= 0),
  primary key (hwid, day)
);

alter table public.ai_quota enable row level security;
revoke all on public.ai_quota from anon, authenticated;

-- Takes one request from the computer's quota for the day unless it is used up, in one
-- statement so that concurrent requests can never pass the limit together. Returns the
-- count used including this one, or null when the limit was already reached.
create function public.ai_quota_take(p_hwid text, p_day date, p_limit integer)
returns integer
language plpgsql
set search_path = ''
as $$
declare
  v_used integer;
begin
  if p_limit is null or p_limit < 1 then
    return null;
  end if;
  insert into public.ai_quota as q (hwid, day, used)
  values (p_hwid, p_day, 1)
  on conflict (hwid, day) do update set used = q.used + 1 where q.used < p_limit
  returning q.used into v_used;
  return v_used;
end
$$;

-- Gives back a request whose answer never came (the language model failed).
create function public.ai_quota_refund(p_hwid text, p_day date)
returns void
language sql
set search_path = ''
as $$
  update public.ai_quota set used = used - 1 where hwid = p_hwid and day = p_day and used > 0
$$;

revoke execute on function public.ai_quota_take(text, date, integer) from public, anon, authenticated;
revoke execute on function public.ai_quota_refund(text, date) from public, anon, authenticated;
grant execute on function public.ai_quota_take(text, date, integer) to service_role;
grant execute on function public.ai_quota_refund(text, date) to service_role;
