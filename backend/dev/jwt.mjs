// HS256 JSON Web Tokens (RFC 7519) as the service issues them: the anon and service keys
// and the users' access tokens are all tokens signed with the project's JWT secret.
import crypto from 'node:crypto';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

export function sign(claims, secret) {
  const head = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify(claims));
  const mac = crypto.createHmac('sha256', secret).update(`${head}.${body}`).digest();
  return `${head}.${body}.${b64url(mac)}`;
}

// Returns { claims } or { error } with the reason in words.
export function verify(token, secret, now = Date.now() / 1000) {
  const parts = String(token).split('.');
  if (parts.length !== 3) return { error: 'not a JWT (expected three dot-separated parts)' };
  const mac = crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== mac.length || !crypto.timingSafeEqual(given, mac)) {
    return { error: 'signature does not match: this token was not issued by this service' };
  }
  let claims;
  try {
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return { error: 'payload is not JSON' };
  }
  if (typeof claims.exp === 'number' && claims.exp <= now) return { error: 'JWT expired', expired: true };
  return { claims };
}
