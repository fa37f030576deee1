import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { Dialog, DialogActions, type DialogSize } from './Dialog';

/** A dialog that closes itself, unless `blocked` (a request in flight). */
function Harness({ blocked = false, onClose = () => {} }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Reopen
      </button>
      <Dialog
        open={open}
        title="Delete item"
        onClose={() => {
          onClose();
          if (!blocked) setOpen(false);
        }}
        footer={<button type="button">Confirm</button>}
      >
        <input aria-label="Reason" />
      </Dialog>
    </>
  );
}

const backdrop = () => screen.getByTestId('dialog-backdrop');

describe('Dialog', () => {
  it('is announced as a modal dialog labelled by its title', () => {
    render(<Harness />);
    const dialog = screen.getByRole('dialog', { name: 'Delete item' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveFocus();
  });

  it.each([
    ['Escape', async () => userEvent.keyboard('{Escape}')],
    ['a backdrop click', async () => userEvent.click(backdrop())],
  ])('closes on %s', async (_, act) => {
    render(<Harness />);
    await act();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it.each([
    ['Escape', async () => userEvent.keyboard('{Escape}')],
    ['a backdrop click', async () => userEvent.click(backdrop())],
  ])('stays open on %s while its close action is blocked', async (_, act) => {
    const onClose = vi.fn();
    render(<Harness blocked onClose={onClose} />);
    await act();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('ignores clicks inside the panel and presses that start inside it', async () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    await userEvent.click(screen.getByRole('dialog'));
    await userEvent.click(screen.getByText('Delete item'));
    await userEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    // Selecting text in the field and letting go over the backdrop.
    fireEvent.mouseDown(screen.getByRole('textbox', { name: 'Reason' }));
    fireEvent.mouseUp(backdrop());
    fireEvent.click(backdrop());
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('gives focus back to what had it, and keeps Tab inside while open', async () => {
    render(<Harness />);
    await userEvent.keyboard('{Escape}');
    const reopen = screen.getByRole('button', { name: 'Reopen' });
    await userEvent.click(reopen);
    await userEvent.tab();
    expect(screen.getByRole('textbox', { name: 'Reason' })).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByRole('button', { name: 'Confirm' })).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByRole('textbox', { name: 'Reason' })).toHaveFocus();
    await userEvent.keyboard('{Escape}');
    expect(reopen).toHaveFocus();
  });

  it('leaves the focus on a field that takes it on entry', () => {
    render(
      <Dialog open title="Rename" onClose={() => {}}>
        <input aria-label="Name" autoFocus />
      </Dialog>,
    );
    expect(screen.getByRole('textbox', { name: 'Name' })).toHaveFocus();
  });

  it('lets Escape close only the innermost of two open dialogs', async () => {
    const outer = vi.fn();
    const inner = vi.fn();
    render(
      <Dialog open title="Outer" onClose={outer}>
        <Dialog open title="Inner" onClose={inner} />
      </Dialog>,
    );
    await userEvent.keyboard('{Escape}');
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
  });

  it.each([
    ['sm', 'kit-dialog--sm'],
    ['md', 'kit-dialog--md'],
    ['lg', 'kit-dialog--lg'],
    ['xl', 'kit-dialog--xl'],
    [undefined, 'kit-dialog--md'],
  ] as [DialogSize | undefined, string][])('size %s sets the panel width class', (size, cls) => {
    render(<Dialog open title="Sized" onClose={() => {}} size={size} />);
    expect(screen.getByRole('dialog')).toHaveClass(cls);
  });

  it("keeps a form's action row in view at the bottom of the scrolling body", () => {
    const style = document.createElement('style');
    style.textContent = readFileSync(resolve(__dirname, '../assets/components.css'), 'utf8');
    document.head.append(style);
    render(
      <Dialog open title="Login" onClose={() => {}}>
        <form>
          {Array.from({ length: 12 }, (_, i) => (
            <input key={i} aria-label={`Field ${i}`} />
          ))}
          <DialogActions>
            <button type="submit">Save item</button>
          </DialogActions>
        </form>
      </Dialog>,
    );
    const row = screen.getByRole('button', { name: 'Save item' }).parentElement!;
    const body = row.closest('.kit-dialog__body')!;
    expect(getComputedStyle(body).overflowY).toBe('auto');
    expect(getComputedStyle(row)).toMatchObject({ position: 'sticky', bottom: '0px' });
    style.remove();
  });

  it('renders nothing while closed', () => {
    render(<Dialog open={false} title="Hidden" onClose={() => {}} />);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});
