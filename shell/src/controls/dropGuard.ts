/**
 * Files dropped on the shell are never opened by the webview; text may still
 * be dropped into fields. Views that take drops handle the event first.
 */
export function installDropGuard(target: Window = window): () => void {
  const guard = (e: DragEvent) => {
    if (e.defaultPrevented) return;
    const el = e.target instanceof Element ? e.target : null;
    const inField = !!el?.closest("input, textarea");
    const carriesFiles = Array.from(e.dataTransfer?.types ?? []).includes("Files");
    if (inField && !carriesFiles) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "none";
  };
  target.addEventListener("dragover", guard);
  target.addEventListener("drop", guard);
  return () => {
    target.removeEventListener("dragover", guard);
    target.removeEventListener("drop", guard);
  };
}
