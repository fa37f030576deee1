import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { filterTypes, TypePicker } from './TypePicker';

describe('filterTypes', () => {
  it.each([
    ['', 6, 17],
    ['card', ['Credit Card'], []],
    ['  LICENSE ', [], ["Driver's License", 'Outdoor License', 'Software License']],
    ['pass', ['Password'], ['Passport']],
  ])('%j', (query, primary, more) => {
    const found = filterTypes(query);
    const labels = (list: { label: string }[]) => list.map((t) => t.label);
    if (typeof primary === 'number') {
      expect(found.primary).toHaveLength(primary);
      expect(found.more).toHaveLength(more as number);
    } else {
      expect(labels(found.primary)).toEqual(primary);
      expect(labels(found.more)).toEqual(more);
    }
  });
});

describe('TypePicker', () => {
  it('says when nothing matches and hands back the chosen type', async () => {
    const user = userEvent.setup();
    const onChoose = vi.fn();
    render(<TypePicker onChoose={onChoose} />);
    const search = screen.getByRole('searchbox', { name: 'Search item types' });
    expect(search).toHaveFocus();
    await user.type(search, 'zzz');
    expect(screen.getByText('No matching item types.')).toBeInTheDocument();
    await user.clear(search);
    await user.type(search, 'ssh');
    await user.click(screen.getByRole('button', { name: 'SSH Key' }));
    expect(onChoose).toHaveBeenCalledWith('ssh_key');
  });
});
