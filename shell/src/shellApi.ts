// The rest of the page reaches the native side only through `window.api`,
// which the bootstrap has installed before this code runs.
import type { ShellApi } from "./bridge/api";
import { errorText } from "./bridge/transport";

export type { ShellApi };
export { errorText };

export function api(): ShellApi {
  return window.api;
}

/**
 * For calls whose answer nobody waits for: a rejection is expected now and
 * then (a tab closed meanwhile) and goes to the console, not to the user.
 */
export function quietly(call: Promise<unknown>, what: string): void {
  call.catch((e: unknown) => console.debug(`${what} was refused:`, errorText(e)));
}
