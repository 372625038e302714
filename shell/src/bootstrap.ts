// First script of the page: the native entry, `window.api`, then the main
// script with its style sheet. Nothing else in the page talks to the native
// side directly.
import { createApi } from "./bridge/api";
import { installNativeEventEntry } from "./bridge/transport";
import { showBootFailure } from "./bootFailure";

function loadStyleSheet(href: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.href = href;
    link.onload = () => resolve();
    link.onerror = () => reject(new Error(`The style sheet ${href} could not be loaded.`));
    document.head.append(link);
  });
}

async function loadMain(): Promise<void> {
  if (import.meta.env.DEV) {
    await import("./main");
    return;
  }
  // Both sit beside this script in the build. (A variable, not import.meta.url
  // itself, so that the bundler leaves these addresses alone.)
  const here = import.meta.url;
  // The style sheet applies before the main script draws anything.
  await loadStyleSheet(new URL("./main.css", here).href);
  await import(/* @vite-ignore */ new URL("./main.js", here).href);
}

installNativeEventEntry();
window.api = createApi();
loadMain().catch(showBootFailure);
