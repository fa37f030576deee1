// Calls the tests make to the reference service themselves, as a second client of an account
// would: set-up that is not the point of a story, and checks of what the service answers. They go
// through the recording relay like the program's own requests.

/** The status and parsed body of one call; `token` is sent as the bearer token. */
export async function serviceAnswer(harness, method, path, { token, body } = {}) {
  const answer = await fetch(`${harness.origin}/api${path}`, {
    method,
    headers: {
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: body !== undefined ? JSON.stringify(body) : undefined,
  });
  const text = await answer.text();
  let parsed = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = text;
  }
  return { status: answer.status, body: parsed };
}

/** The parsed body of a call that must succeed; otherwise an error naming the call and the answer. */
export async function serviceCall(harness, method, path, options) {
  const { status, body } = await serviceAnswer(harness, method, path, options);
  if (status < 200 || status > 299)
    throw new Error(`${method} ${path}: HTTP ${status} ${JSON.stringify(body)}`);
  return body;
}

/** Logs an account in with its authentication key (see `account`) and returns the session token. */
export async function serviceLogin(harness, { email, authKey }) {
  return (await serviceCall(harness, 'POST', '/auth/login', { body: { email, auth_key_hash: authKey } })).token;
}
