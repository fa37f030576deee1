import { useEffect, useRef, useState } from 'react';

export const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

/**
 * A number that moves from the value shown before to `target` over `durationMs` with an
 * ease-out cubic curve; it jumps at once when `instant` is set.
 */
export function useAnimatedNumber(target: number, durationMs: number, instant: boolean): number {
  const [value, setValue] = useState(target);
  const shownRef = useRef(target);
  useEffect(() => {
    const from = shownRef.current;
    let handle = 0;
    const start = performance.now();
    const step = (now: number) => {
      const t = instant ? 1 : Math.min(1, (now - start) / durationMs);
      const next = from + (target - from) * easeOutCubic(t);
      shownRef.current = next;
      setValue(next);
      if (t < 1) handle = requestAnimationFrame(step);
    };
    handle = requestAnimationFrame(step);
    return () => cancelAnimationFrame(handle);
  }, [target, durationMs, instant]);
  return instant ? target : value;
}
