import { useEffect, useState } from "react";
import { api, errorText } from "../../shellApi";

/**
 * Whether the workspace has the bundled ad-block extension: false where it is absent (the
 * desktop's engine runs no extensions at all), null while unknown or when the list could
 * not be had, so that the views keep what they showed.
 */
export function useAdblockBundled(workspaceId: string | null, asked = true): boolean | null {
  const [bundled, setBundled] = useState<boolean | null>(null);
  useEffect(() => {
    if (!asked || !workspaceId) return;
    let alive = true;
    api()
      .listExtensions(workspaceId)
      .then(
        (list) =>
          alive && setBundled(Array.isArray(list) ? list.some((x) => (x as { builtin?: unknown } | null)?.builtin === true) : null),
        (e: unknown) => alive && setBundled(/not supported by this engine/.test(errorText(e)) ? false : null),
      );
    return () => {
      alive = false;
    };
  }, [asked, workspaceId]);
  return bundled;
}
