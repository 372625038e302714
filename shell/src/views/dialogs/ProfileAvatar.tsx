import { useState } from "react";
import { browserColor, profileTitle, type ImportableProfile } from "./profiles";

export function ProfileAvatar({ profile, size = 36 }: { profile: ImportableProfile; size?: number }) {
  const [failed, setFailed] = useState(false);
  const box = { width: size, height: size };
  if (profile.accountAvatar && !failed) {
    return <img src={profile.accountAvatar} alt="" style={box} className="shrink-0 rounded-full object-cover" onError={() => setFailed(true)} />;
  }
  const letter = profileTitle(profile).charAt(0).toUpperCase() || "?";
  return (
    <span
      style={{ ...box, background: browserColor(profile), fontSize: Math.round(size * 0.4) }}
      className="inline-flex shrink-0 items-center justify-center rounded-full font-bold text-white"
    >
      {letter}
    </span>
  );
}
