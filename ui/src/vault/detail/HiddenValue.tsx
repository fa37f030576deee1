import { useEffect, useState } from 'react';
import { useReducedMotion } from '@/kit';

const HEX = '0123456789ABCDEF';
export const REVEAL_DURATION_MS = 500;

function randomHex(): string {
  return HEX[Math.floor(Math.random() * HEX.length)]!;
}

/** The value with every character but spaces replaced by a random hex digit. */
export function scrambleText(value: string): string {
  return Array.from(value, (c) => (c === ' ' ? ' ' : randomHex())).join('');
}

/** One frame of the reveal: settled characters show, the others flicker. */
function settleFrame(chars: string[], settleAt: number[], elapsed: number): string {
  return chars.map((c, i) => (c === ' ' || settleAt[i]! <= elapsed ? c : randomHex())).join('');
}

interface HiddenValueProps {
  value: string;
  revealed: boolean;
  large?: boolean;
  hiddenLabel?: string;
}

/**
 * A secret shown as a scramble while hidden and settling into the real characters when revealed.
 * Assistive technology reads the real value only when revealed.
 */
export function HiddenValue({
  value,
  revealed,
  large,
  hiddenLabel = 'Value hidden',
}: HiddenValueProps) {
  const reducedMotion = useReducedMotion();
  // `animating` names the value whose reveal is being animated; a reveal under reduced motion
  // animates nothing, and a value that changes while revealed no longer matches it.
  const [shown, setShown] = useState({
    value,
    revealed,
    scramble: scrambleText(value),
    reveals: 0,
    animating: null as string | null,
  });
  // Adjust during render when the inputs change: a fresh scramble, and a new reveal run when the
  // flag turns on.
  if (shown.value !== value || shown.revealed !== revealed) {
    const startsReveal = revealed && !shown.revealed;
    setShown({
      value,
      revealed,
      scramble: scrambleText(value),
      reveals: startsReveal ? shown.reveals + 1 : shown.reveals,
      animating: startsReveal && !reducedMotion ? value : startsReveal ? null : shown.animating,
    });
  }
  const animate = revealed && shown.animating === value && !reducedMotion;
  return (
    <span className={large ? 'vault-hidden vault-hidden--large' : 'vault-hidden'}>
      <span aria-hidden="true">
        {!revealed ? (
          shown.scramble
        ) : animate ? (
          <Settling key={`${shown.reveals}`} value={value} />
        ) : (
          value
        )}
      </span>
      <span className="visually-hidden">{revealed ? value : hiddenLabel}</span>
    </span>
  );
}

/** Runs one settle animation for a value; remounted (by key) for every reveal. */
function Settling({ value }: { value: string }) {
  const [state] = useState(() => {
    const chars = Array.from(value);
    return { chars, settleAt: chars.map(() => Math.random() * REVEAL_DURATION_MS) };
  });
  const [frame, setFrame] = useState<string | null>(() => scrambleText(value));
  useEffect(() => {
    let handle = 0;
    const start = performance.now();
    const step = (now: number) => {
      const elapsed = now - start;
      if (elapsed >= REVEAL_DURATION_MS) {
        setFrame(null);
        return;
      }
      setFrame(settleFrame(state.chars, state.settleAt, elapsed));
      handle = requestAnimationFrame(step);
    };
    handle = requestAnimationFrame(step);
    return () => cancelAnimationFrame(handle);
  }, [state]);
  // A value that changed mid-animation shows at once.
  return <>{frame === null || state.chars.join('') !== value ? value : frame}</>;
}
