import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { LinkRow } from './LinkRow';
import { ToggleRow } from './ToggleRow';

describe('Toggle row and its switch', () => {
  it('asks for the opposite of the shown value and keeps showing what it is given', async () => {
    const onChange = vi.fn();
    const { rerender } = render(
      <ToggleRow label="Debug tools" checked={false} onChange={onChange} />,
    );
    const control = screen.getByRole('switch', { name: 'Debug tools' });
    expect(control).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(control);
    expect(onChange).toHaveBeenLastCalledWith(true);
    // No state of its own: until the owner says so, it stays off.
    expect(control).toHaveAttribute('aria-checked', 'false');
    rerender(<ToggleRow label="Debug tools" checked onChange={onChange} />);
    expect(control).toHaveAttribute('aria-checked', 'true');
    await userEvent.click(control);
    expect(onChange).toHaveBeenLastCalledWith(false);
    rerender(<ToggleRow label="Debug tools" checked disabled onChange={onChange} />);
    await userEvent.click(control);
    expect(onChange).toHaveBeenCalledTimes(2);
  });
});

describe('Link row', () => {
  it('is one button named by its label and description', async () => {
    const onClick = vi.fn();
    render(
      <LinkRow icon={null} label="Manage billing" description="Opens a page" onClick={onClick} />,
    );
    await userEvent.click(screen.getByRole('button', { name: /Manage billing\s*Opens a page/ }));
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
