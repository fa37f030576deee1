// Opens a share link in the browser. The link's fragment (#key=…) holds the key that opens the
// item; fragments are never sent to a server, and this script sends the key nowhere either. The
// service only hands out the sealed item under the link's rules (PIN, expiry, one view), and the
// item is decrypted here with WebCrypto. Item text reaches the page as text only.

export const INCOMPLETE = "This link is incomplete — the part after # is missing.";
export const WRONG_KEY =
  "This link's key doesn't open the item. Check that you copied the whole link.";
const UNREACHABLE = "Could not reach Orvelle. Check your connection.";
const GENERIC = "Something went wrong.";

// Labels of the item fields, and which of them are secret (hidden until "Show").
export const FIELDS = {
  name: ["Name", false], username: ["Username", false], password: ["Password", true],
  domain: ["Website", false], totpSecret: ["TOTP secret", true], notes: ["Notes", false],
  cardholderName: ["Cardholder name", false], cardNumber: ["Card number", true],
  expiry: ["Expiry (MM/YY)", false], cvv: ["CVV", true], fullName: ["Full name", false],
  email: ["Email address", false], phone: ["Phone number", false],
  dateOfBirth: ["Date of birth", false], address: ["Address", false],
  provider: ["Provider", false], apiKey: ["API key", true], apiSecret: ["API secret", true],
  endpoint: ["Endpoint", false], bankName: ["Bank name", false],
  accountHolder: ["Account holder", false], accountNumber: ["Account number", true],
  routingNumber: ["Routing number", true], iban: ["IBAN", true],
  walletAddress: ["Wallet address", false], privateKey: ["Private key", true],
  seedPhrase: ["Recovery / seed phrase", true], host: ["Host", false], port: ["Port", false],
  licenseNumber: ["License number", false], state: ["Issuing state/region", false],
  expirationDate: ["Expiration date", false], membershipId: ["Membership ID", false],
  organization: ["Organization", false], passportNumber: ["Passport number", true],
  nationality: ["Nationality", false], publicKey: ["Public key", true],
  passphrase: ["Passphrase", true], ipAddress: ["IP address", false],
  ssn: ["Social Security Number", true], licenseKey: ["License key", true],
  licensedTo: ["Licensed to", false], ssid: ["Network name (SSID)", false],
};

export const TYPES = {
  login: "Login", note: "Secure Note", card: "Credit Card", identity: "Identity",
  password: "Password", document: "Document", totp: "TOTP", email: "Email",
  api_credentials: "API Credentials", bank_account: "Bank Account",
  crypto_wallet: "Crypto Wallet", database: "Database", driver_license: "Driver's License",
  medical_record: "Medical Record", membership: "Membership",
  outdoor_license: "Outdoor License", passport: "Passport", rewards: "Rewards Program",
  ssh_key: "SSH Key", server: "Server", ssn: "Social Security Number",
  software_license: "Software License", wireless_router: "Wireless Router",
};

/** The link's id (from the path) and key (from the fragment; null when missing). */
export function readLink(location) {
  const match = /^\/share\/([^/]+)\/?$/.exec(location.pathname);
  const uuid = match ? decodeURIComponent(match[1]) : "";
  let key = null;
  for (const part of location.hash.replace(/^#/, "").split("&")) {
    if (!part.startsWith("key=")) continue;
    try {
      // Not URLSearchParams: it would read a "+" of an unencoded key as a space.
      key = decodeURIComponent(part.slice(4));
    } catch {
      key = "";
    }
  }
  return { uuid, key: key === "" ? null : key };
}

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The key's 32 bytes, or null when the text cannot be a whole key (a cut-off link). */
export function keyBytes(keyText) {
  if (!/^[A-Za-z0-9+/]{43}=$/.test(keyText)) return null;
  try {
    const bytes = fromBase64(keyText);
    return bytes.length === 32 ? bytes : null;
  } catch {
    return null;
  }
}

/** Opens the sealed payload; fails with the wrong-key sentence when the key does not fit. */
export async function openPayload(keyText, ciphertext, iv) {
  try {
    const raw = keyBytes(keyText);
    if (!raw) throw new Error("bad key");
    const key = await crypto.subtle.importKey("raw", raw, "AES-GCM", false, ["decrypt"]);
    const plain = await crypto.subtle.decrypt(
      { name: "AES-GCM", iv: fromBase64(iv) },
      key,
      fromBase64(ciphertext),
    );
    const payload = JSON.parse(new TextDecoder().decode(plain));
    if (!payload || typeof payload !== "object" || typeof payload.data !== "object") {
      throw new Error("not an item");
    }
    return payload;
  } catch {
    throw new Error(WRONG_KEY);
  }
}

function humanize(key) {
  const words = key.replace(/_/g, " ").replace(/([a-z0-9])([A-Z])/g, "$1 $2").toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

/** The item as the page shows it: a title, the type's name and one row per non-empty field. */
export function describeItem(payload) {
  const data = payload.data ?? {};
  const rows = [];
  for (const [key, value] of Object.entries(data)) {
    if (key === "name" || value === null || value === undefined || value === "") continue;
    const [label, secret] = FIELDS[key] ?? [humanize(key), false];
    rows.push({ label, secret, value: typeof value === "string" ? value : JSON.stringify(value) });
  }
  const name = typeof data.name === "string" && data.name.trim() !== "" ? data.name : "Untitled item";
  return { title: name, typeLabel: TYPES[payload.type] ?? "Item", rows };
}

function firstMessage(body) {
  if (body && typeof body.errors === "object" && body.errors) {
    for (const list of Object.values(body.errors)) {
      if (Array.isArray(list) && typeof list[0] === "string") return list[0];
    }
  }
  return body && typeof body.message === "string" && body.message ? body.message : GENERIC;
}

async function call(method, path, body) {
  let response;
  try {
    response = await fetch(path, {
      method,
      headers: body ? { "Content-Type": "application/json", Accept: "application/json" } : { Accept: "application/json" },
      body: body ? JSON.stringify(body) : undefined,
      cache: "no-store",
      credentials: "omit",
      referrerPolicy: "no-referrer",
    });
  } catch {
    return { ok: false, status: 0, message: UNREACHABLE };
  }
  let json = null;
  try {
    json = await response.json();
  } catch {
    json = null;
  }
  return { ok: response.ok, status: response.status, json, message: firstMessage(json) };
}

function show(element, visible) {
  element.hidden = !visible;
}

function renderItem(doc, item) {
  doc.getElementById("heading").textContent = item.title;
  doc.getElementById("item-type").textContent = item.typeLabel;
  const list = doc.getElementById("fields");
  list.replaceChildren();
  for (const row of item.rows) {
    const term = doc.createElement("dt");
    term.textContent = row.label;
    const detail = doc.createElement("dd");
    const value = doc.createElement("span");
    value.className = "value";
    value.textContent = row.secret ? "••••••••" : row.value;
    detail.append(value);
    if (row.secret) {
      const toggle = doc.createElement("button");
      toggle.type = "button";
      toggle.className = "secondary";
      toggle.textContent = "Show";
      toggle.setAttribute("aria-label", `Show ${row.label}`);
      toggle.addEventListener("click", () => {
        const hidden = toggle.textContent === "Show";
        value.textContent = hidden ? row.value : "••••••••";
        toggle.textContent = hidden ? "Hide" : "Show";
        toggle.setAttribute("aria-label", `${hidden ? "Hide" : "Show"} ${row.label}`);
      });
      detail.append(toggle);
    }
    const copy = doc.createElement("button");
    copy.type = "button";
    copy.className = "secondary";
    copy.textContent = "Copy";
    copy.setAttribute("aria-label", `Copy ${row.label}`);
    copy.addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(row.value);
        copy.textContent = "Copied";
      } catch {
        copy.textContent = "Could not copy";
      }
      setTimeout(() => {
        copy.textContent = "Copy";
      }, 1500);
    });
    detail.append(copy);
    list.append(term, detail);
  }
  show(doc.getElementById("item"), true);
}

/** Runs the page: check the link, ask for the PIN when needed, open and show the item. */
export async function start(doc = document, location = window.location) {
  const status = doc.getElementById("status");
  const form = doc.getElementById("open-form");
  const formError = doc.getElementById("form-error");
  const pinInput = doc.getElementById("pin");
  const button = doc.getElementById("show");
  const setStatus = (text) => {
    status.textContent = text;
    show(status, text !== "");
  };

  const { uuid, key } = readLink(location);
  if (!uuid || key === null) {
    setStatus(INCOMPLETE);
    return;
  }
  if (!keyBytes(key)) {
    // A cut-off key would waste the one view of a one-time link: stop before opening.
    setStatus(WRONG_KEY);
    return;
  }
  const path = `/api/share/${encodeURIComponent(uuid)}`;
  const info = await call("GET", path);
  if (!info.ok) {
    setStatus(info.message);
    return;
  }
  setStatus("");
  show(doc.getElementById("one-time"), info.json.one_time === true);
  if (typeof info.json.expires_at === "string") {
    const expiry = doc.getElementById("expiry");
    expiry.textContent = `This link expires ${new Date(info.json.expires_at).toLocaleString()}.`;
    show(expiry, true);
  }
  const needsPin = info.json.has_pin === true;
  show(doc.getElementById("pin-row"), needsPin);
  show(form, true);
  (needsPin ? pinInput : button).focus();

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (needsPin && pinInput.value === "") {
      formError.textContent = "Enter the PIN for this link.";
      show(formError, true);
      pinInput.focus();
      return;
    }
    button.disabled = true;
    button.textContent = "Opening…";
    show(formError, false);
    const opened = await call("POST", `${path}/open`, needsPin ? { pin: pinInput.value } : {});
    button.disabled = false;
    button.textContent = "Show item";
    if (!opened.ok) {
      if (opened.status === 404) {
        show(form, false);
        setStatus(opened.message);
      } else {
        formError.textContent = opened.message;
        show(formError, true);
        if (needsPin) pinInput.select();
      }
      return;
    }
    show(form, false);
    try {
      const payload = await openPayload(key, opened.json.ciphertext, opened.json.iv);
      renderItem(doc, describeItem(payload));
    } catch (error) {
      setStatus(error.message);
    }
  });
}

if (typeof document !== "undefined" && document.getElementById("share-viewer")) {
  // Mending the fragment of an open page (pasting the rest of a cut-off link) starts over.
  window.addEventListener("hashchange", () => window.location.reload());
  start();
}
