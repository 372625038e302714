import { useGlass } from "./glass";

/** The frozen picture over the content area while the web page is being hidden. */
export function GlassOverlay() {
  const on = useGlass((g) => g.on);
  const shot = useGlass((g) => g.shot);
  if (!on) return null;
  return (
    <div aria-hidden="true" data-glass className="pointer-events-none absolute inset-0 z-30 overflow-hidden">
      {shot ? (
        <>
          {/* React does not know the elementtiming attribute, so it goes through as written. */}
          <img
            src={shot}
            alt=""
            {...{ elementtiming: "glass" }}
            className="absolute top-0 left-0 h-full w-full object-cover object-left-top"
          />
          <div className="absolute inset-0 animate-[glass-in_140ms_ease-out]">
            <img
              src={shot}
              alt=""
              className="absolute top-0 left-0 h-full w-full object-cover object-left-top blur-[6px] saturate-[1.4]"
            />
            <div className="absolute inset-0 bg-black/25" />
          </div>
        </>
      ) : (
        <div className="absolute inset-0 animate-[glass-in_120ms_ease-out] bg-black/25 backdrop-blur-[6px] backdrop-saturate-150" />
      )}
    </div>
  );
}
