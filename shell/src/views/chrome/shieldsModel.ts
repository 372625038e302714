export const PERMISSIONS = [
  { id: "notifications", label: "Notifications" },
  { id: "media", label: "Camera & microphone" },
  { id: "geolocation", label: "Location" },
  { id: "clipboard-read", label: "Clipboard read" },
  { id: "fullscreen", label: "Fullscreen" },
] as const;

export type PermissionState = "allow" | "deny" | "default";

export function permissionState(entry: { allow?: string[]; deny?: string[] } | undefined, id: string): PermissionState {
  if (entry?.allow?.includes(id)) return "allow";
  if (entry?.deny?.includes(id)) return "deny";
  return "default";
}

/** A click moves default → allow → deny → default; the answer is what is sent. */
export function nextPermissionState(state: PermissionState): "allow" | "deny" | "reset" {
  return state === "default" ? "allow" : state === "allow" ? "deny" : "reset";
}
