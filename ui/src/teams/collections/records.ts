// Reading the service's collection answers into the few fields the key layer relies on.

function object(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** `data` of an answer as a list of objects; anything else counts as an empty list. */
export function dataList(answer: unknown): Record<string, unknown>[] {
  const data = object(answer).data;
  return Array.isArray(data) ? data.map(object) : [];
}

export function dataObject(answer: unknown): Record<string, unknown> {
  return object(object(answer).data);
}

export interface CollectionKeyFields {
  organizationId: string;
  wrappedCollectionKey: string;
  keyVersion: number;
}

export function readCollectionKeyFields(data: Record<string, unknown>): CollectionKeyFields {
  return {
    organizationId: String(data.organization_id ?? ''),
    wrappedCollectionKey: text(data.wrapped_collection_key),
    keyVersion: typeof data.key_version === 'number' ? data.key_version : 0,
  };
}

export interface CollectionMemberRef {
  id: string | number;
  email: string;
}

export function readMemberRefs(answer: unknown): CollectionMemberRef[] {
  return dataList(answer).map((m) => ({
    id: typeof m.id === 'number' ? m.id : text(m.id),
    email: text(m.email),
  }));
}

export interface ServiceAccountRef {
  id: number;
  name: string;
  public_key: string;
}

export function readServiceAccountRefs(answer: unknown): ServiceAccountRef[] {
  return dataList(answer).map((s) => ({
    id: Number(s.id),
    name: text(s.name),
    public_key: text(s.public_key),
  }));
}

export interface CollectionItemRef {
  id: string | number;
  wrapped_item_key: string;
  wrapped_item_key_iv: string;
}

export function readItemRefs(answer: unknown): CollectionItemRef[] {
  return dataList(answer).map((i) => ({
    id: typeof i.id === 'number' ? i.id : text(i.id),
    wrapped_item_key: text(i.wrapped_item_key),
    wrapped_item_key_iv: text(i.wrapped_item_key_iv),
  }));
}
