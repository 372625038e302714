// The rest of the page reaches the native side only through `window.api`,
// which the bootstrap has installed before this code runs.
import type { ShellApi } from "./bridge/api";

export type { ShellApi };

export function api(): ShellApi {
  return window.api;
}

/** The text of a rejection or thrown value: an error's message, else the value as text. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * For calls whose answer nobody waits for: a rejection is expected now and
 * then (a tab closed meanwhile) and goes to the console, not to the user.
 */
export function quietly(call: Promise<unknown>, what: string): void {
  call.catch((e: unknown) => console.debug(`${what} was refused:`, errorText(e)));
}
