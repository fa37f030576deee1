import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastArea } from './ToastArea';
import { dismissToast, showToast, useToast, type ToastApi } from './toastContext';

let api: ToastApi;
function Grab({ onApi = (latest: ToastApi) => void (api = latest) }) {
  const latest = useToast();
  useEffect(() => onApi(latest));
  return null;
}

function renderArea() {
  render(
    <ToastArea>
      <Grab />
    </ToastArea>,
  );
}

const messages = () => screen.queryAllByRole('status').map((toast) => toast.textContent);

describe('ToastArea', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('adds toasts at the end and removes each 5000 ms after it was shown', () => {
    renderArea();
    act(() => void api.showToast('Saved.', 'success'));
    act(() => void vi.advanceTimersByTime(2000));
    act(() => void api.showToast('Copied.'));
    expect(messages()).toEqual(['Saved.×', 'Copied.×']);
    expect(api.toasts.map((toast) => toast.variant)).toEqual(['success', 'info']);

    act(() => void vi.advanceTimersByTime(2999));
    expect(messages()).toHaveLength(2);
    act(() => void vi.advanceTimersByTime(1));
    expect(messages()).toEqual(['Copied.×']);
    act(() => void vi.advanceTimersByTime(2000));
    expect(messages()).toEqual([]);
  });

  it('keeps two toasts with the same message apart', () => {
    renderArea();
    let first = '';
    act(() => {
      first = api.showToast('Copied.');
      api.showToast('Copied.');
    });
    expect(messages()).toEqual(['Copied.×', 'Copied.×']);
    act(() => api.dismissToast(first));
    expect(messages()).toEqual(['Copied.×']);
    expect(api.toasts[0]?.id).not.toBe(first);
  });

  it('removes a dismissed toast once: its timer no longer runs', () => {
    renderArea();
    act(() => void api.showToast('First.'));
    act(() => void vi.advanceTimersByTime(1000));
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(messages()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);

    // A toast shown now must outlive the moment the first one's timer would have fired.
    act(() => void api.showToast('Second.'));
    act(() => void vi.advanceTimersByTime(4500));
    expect(messages()).toEqual(['Second.×']);
    act(() => void vi.advanceTimersByTime(500));
    expect(messages()).toEqual([]);
  });

  it('marks each toast with its variant and a "Dismiss" button', () => {
    renderArea();
    act(() => {
      for (const variant of ['info', 'success', 'warning', 'danger'] as const) {
        api.showToast(variant, variant);
      }
    });
    const toasts = screen.getAllByRole('status');
    expect(toasts.map((toast) => toast.dataset.variant)).toEqual([
      'info',
      'success',
      'warning',
      'danger',
    ]);
    for (const toast of toasts) {
      expect(within(toast).getByRole('button', { name: 'Dismiss' })).toHaveTextContent('×');
    }
  });

  it('offers the plain functions only while an area is mounted', () => {
    expect(() => showToast('Nowhere.')).toThrow('showToast needs a mounted ToastArea.');
    const { unmount } = render(<ToastArea />);
    let id = '';
    act(() => {
      id = showToast('Hello.', 'warning');
    });
    expect(messages()).toEqual(['Hello.×']);
    act(() => dismissToast(id));
    expect(messages()).toEqual([]);
    unmount();
    expect(() => dismissToast(id)).toThrow('dismissToast needs a mounted ToastArea.');
  });

  it('clears its timers when it goes away', () => {
    const { unmount } = render(<ToastArea />);
    act(() => void showToast('Bye.'));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('refuses useToast outside an area', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Grab />)).toThrow('useToast must be used inside a ToastArea.');
  });
});
