import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { openRowLink } from './ItemRow';

function renderList() {
  const navigate = vi.fn();
  render(
    <div data-testid="list" onClick={(event) => openRowLink(event, navigate)}>
      <a className="vault-row" href="/vault/items/7">
        <span>GitHub work</span>
      </a>
      <p>Not a row</p>
    </div>,
  );
  return navigate;
}

describe('a click in the vault list', () => {
  it('opens the row clicked, from anywhere inside it, in the app', () => {
    const navigate = renderList();
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    fireEvent(screen.getByText('GitHub work'), event);
    expect(navigate).toHaveBeenCalledWith('/vault/items/7');
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    ['with Ctrl', { ctrlKey: true }],
    ['with Shift', { shiftKey: true }],
    ['with Alt', { altKey: true }],
    ['with Meta', { metaKey: true }],
    ['with the middle button', { button: 1 }],
  ])('leaves a click %s to the web view', (_, init) => {
    const navigate = renderList();
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, ...init });
    fireEvent(screen.getByText('GitHub work'), event);
    expect(navigate).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });

  it('does nothing outside the rows', () => {
    const navigate = renderList();
    fireEvent.click(screen.getByText('Not a row'));
    expect(navigate).not.toHaveBeenCalled();
  });
});
