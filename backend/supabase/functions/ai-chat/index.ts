import { depsFromEnv, makeHandler } from './handler.ts';
Deno.serve(makeHandler(depsFromEnv(Deno.env.toObject())));
