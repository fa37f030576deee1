// Derives the account keys in the browser exactly as the desktop client does
// (PBKDF2-HMAC-SHA-256, 600000 iterations, 64 bytes; bytes 32-63 are the authentication key)
// and registers the account. The master password is never sent.
"use strict";

const ITERATIONS = 600000;
const MIN_LENGTH = 10;

function toBase64(bytes) {
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);
}

async function deriveAuthKey(password, salt, iterations) {
  const enc = new TextEncoder();
  const base = await crypto.subtle.importKey("raw", enc.encode(password), "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits(
    { name: "PBKDF2", hash: "SHA-256", salt: enc.encode(salt), iterations },
    base,
    512,
  );
  return toBase64(new Uint8Array(bits).slice(32, 64));
}

function firstMessage(body) {
  if (body && body.errors && typeof body.errors === "object") {
    for (const key of Object.keys(body.errors)) {
      const list = body.errors[key];
      if (Array.isArray(list) && typeof list[0] === "string") return list[0];
    }
  }
  if (body && typeof body.message === "string") return body.message;
  return "Something went wrong.";
}

// A referral link (`/signup?ref=CODE`) credits whoever shared it.
const referralCode = new URLSearchParams(window.location.search).get("ref");

const form = document.getElementById("signup");
const error = document.getElementById("error");
const button = document.getElementById("submit");
const done = document.getElementById("done");

form.addEventListener("submit", async (event) => {
  event.preventDefault();
  error.textContent = "";
  const email = form.email.value.trim();
  const password = form.password.value;
  if (!email || !password || !form.confirm.value) {
    error.textContent = "Fill in every field.";
    return;
  }
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) {
    error.textContent = "Enter a valid email address.";
    return;
  }
  if (password.length < MIN_LENGTH) {
    error.textContent = "Your master password must be at least 10 characters.";
    return;
  }
  if (password !== form.confirm.value) {
    error.textContent = "Master password and confirmation don't match.";
    return;
  }
  button.disabled = true;
  button.textContent = "Creating account…";
  try {
    const salt = toBase64(crypto.getRandomValues(new Uint8Array(32)));
    const authKey = await deriveAuthKey(password, salt, ITERATIONS);
    const response = await fetch("/api/auth/register", {
      method: "POST",
      headers: { "Content-Type": "application/json", Accept: "application/json" },
      body: JSON.stringify({
        email,
        salt,
        kdf_iterations: ITERATIONS,
        auth_key_hash: authKey,
        ...(referralCode ? { ref: referralCode } : {}),
      }),
    });
    let body = null;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
    if (!response.ok) {
      error.textContent = firstMessage(body);
      return;
    }
    form.hidden = true;
    done.hidden = false;
    done.textContent =
      "Account created for " + body.data.email +
      ". Open the verification link we sent (on this local service it is written to the outbox file), then sign in from the Orvelle desktop app.";
  } catch {
    error.textContent = "Could not create your account. Check your connection and try again.";
  } finally {
    button.disabled = false;
    button.textContent = "Create account";
  }
});
