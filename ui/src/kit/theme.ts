import { useSyncExternalStore } from 'react';

export type Theme = 'light' | 'dark';

export interface ChartColors {
  navy: string;
  teal: string;
  warning: string;
  danger: string;
  success: string;
  surface: string;
  surfaceAlt: string;
  track: string;
}

export const CHART_COLORS: Record<Theme, ChartColors> = {
  light: {
    navy: '#1B2A4A',
    teal: '#2E6F6E',
    warning: '#B45309',
    danger: '#DC2626',
    success: '#15803D',
    surface: '#FFFFFF',
    surfaceAlt: '#F5F7FA',
    track: '#E4E8F0',
  },
  dark: {
    navy: '#E7EBF5',
    teal: '#4FD8BE',
    warning: '#F5A524',
    danger: '#F87171',
    success: '#4ADE80',
    surface: '#141B2E',
    surfaceAlt: '#0B1121',
    track: '#28324A',
  },
};

/** `dark` when the page's root element carries data-theme="dark", otherwise `light`. */
export function currentTheme(): Theme {
  return document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
}

function subscribe(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, {
    attributes: true,
    attributeFilter: ['data-theme'],
  });
  return () => observer.disconnect();
}

/** The page's theme, followed when the root's data-theme attribute changes. */
export function useTheme(): Theme {
  return useSyncExternalStore(subscribe, currentTheme, () => 'light');
}

/** The chart colour set of a theme. */
export function chartColors(theme: Theme): ChartColors {
  return CHART_COLORS[theme];
}

/** The chart colours of the page's current theme, switching when the theme changes. */
export function useChartColors(): ChartColors {
  return chartColors(useTheme());
}
