import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { StatCard } from './StatCard';
import { StatusBadge } from './StatusBadge';
import { TextArea } from './TextArea';
import { TextField } from './TextField';

describe('Button', () => {
  it('does nothing while disabled and never submits a form unless asked to', async () => {
    const onClick = vi.fn();
    const onSubmit = vi.fn((event: { preventDefault: () => void }) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Button disabled onClick={onClick}>
          Saving…
        </Button>
        <Button variant="secondary" size="sm">
          Cancel
        </Button>
        <Button type="submit">Save</Button>
      </form>,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Saving…' }));
    expect(onClick).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onSubmit).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveClass(
      'kit-button--secondary',
      'kit-button--sm',
    );
  });
});

describe.each([
  ['TextField', TextField, 'INPUT'],
  ['TextArea', TextArea, 'TEXTAREA'],
] as const)('%s', (_, Field, tag) => {
  it('labels its input and describes it with the helper text', async () => {
    const onChange = vi.fn();
    render(
      <Field label="Name" helper="Shown to your team." placeholder="Ada" onChange={onChange} />,
    );
    const input = screen.getByRole('textbox', { name: 'Name' });
    expect(input.tagName).toBe(tag);
    expect(input).toHaveAccessibleDescription('Shown to your team.');
    expect(input).not.toHaveAttribute('aria-invalid');
    expect(input).toHaveAttribute('placeholder', 'Ada');
    await userEvent.type(input, 'x');
    expect(onChange).toHaveBeenCalled();
  });

  it('shows an error instead of the helper and marks the input invalid', () => {
    render(<Field label="Name" helper="Shown to your team." error="This field is required." />);
    const input = screen.getByRole('textbox', { name: 'Name' });
    expect(input).toHaveAttribute('aria-invalid', 'true');
    expect(input).toHaveAccessibleDescription('This field is required.');
    expect(screen.queryByText('Shown to your team.')).not.toBeInTheDocument();
  });
});

describe('TextArea', () => {
  it('has 4 rows unless told otherwise', () => {
    render(
      <>
        <TextArea label="Notes" />
        <TextArea label="Key" rows={8} />
      </>,
    );
    expect(screen.getByRole('textbox', { name: 'Notes' })).toHaveAttribute('rows', '4');
    expect(screen.getByRole('textbox', { name: 'Key' })).toHaveAttribute('rows', '8');
  });
});

describe('TextField', () => {
  it('passes focus on entry and the input type through', () => {
    render(<TextField label="Master password" type="password" autoFocus />);
    const input = screen.getByLabelText('Master password');
    expect(input).toHaveFocus();
    expect(input).toHaveAttribute('type', 'password');
    fireEvent.change(input, { target: { value: 'secret' } });
    expect(input).toHaveValue('secret');
  });
});

describe('StatusBadge', () => {
  it.each([
    [{ status: 'locked' } as const, 'Locked', 'neutral'],
    [{ status: 'unlocked' } as const, 'Unlocked', 'accent'],
    [{ status: 'unlocked', label: 'Open' } as const, 'Open', 'accent'],
    [{ label: 'Expired', tone: 'danger' } as const, 'Expired', 'danger'],
    [{ label: 'Pending' } as const, 'Pending', 'neutral'],
  ])('%j reads %j in the %s tone', (props, text, tone) => {
    const { container } = render(<StatusBadge {...props} />);
    const badge = container.firstElementChild;
    expect(badge).toHaveTextContent(text);
    expect(badge).toHaveAttribute('data-tone', tone);
  });
});

describe('StatCard', () => {
  it('shows its label over its value in the tone’s colour', () => {
    render(<StatCard label="Weak" value={7} tone="warning" />);
    expect(screen.getByText('7')).toHaveClass('kit-stat__value--warning');
    expect(screen.getByText('Weak').compareDocumentPosition(screen.getByText('7'))).toBe(
      Node.DOCUMENT_POSITION_FOLLOWING,
    );
  });
});
